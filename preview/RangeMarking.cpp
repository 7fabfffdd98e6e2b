// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeMarking.h"

#include "RangeMarks.h"
#include "TrackBar.h"
#include "base/Rounding.h"
#include "base/TimeCodes.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

// Enter applies the typed time of that edit at once. The event filter installed on both edits lets
// eventFilter see their FocusOut before the edits handle it.
RangeMarking::RangeMarking(Widgets widgets, std::function<double()> duration, QObject* parent)
    : QObject(parent), m_w(widgets), m_duration(std::move(duration))
{
    connect(m_w.startEdit, &QLineEdit::returnPressed, this, [this] { ApplyTyped(true); });
    connect(m_w.endEdit, &QLineEdit::returnPressed, this, [this] { ApplyTyped(false); });
    m_w.startEdit->installEventFilter(this);
    m_w.endEdit->installEventFilter(this);
}

bool RangeMarking::eventFilter(QObject* watched, QEvent* event)
{
    // Only the two edits' focus-out is acted on. Returning false passes every event on to the
    // edit, so the filter never swallows input.
    if (event->type() == QEvent::FocusOut && (watched == m_w.startEdit || watched == m_w.endEdit)) {
        // Leaving the edit for another control of the window applies the typed mark; the
        // window losing activation (another program, a message box) or a popup opening does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            ApplyTyped(watched == m_w.startEdit); // edtStartExit, edtEndExit
        }
    }
    return false;
}

// Unlike Erase, this works whether or not a source is loaded, and it also hides the length line.
void RangeMarking::Clear()
{
    m_w.bar->SetSelStart(0);
    m_w.bar->SetSelEnd(0);
    m_w.startMarker->hide();
    m_w.endMarker->hide();
    m_w.startEdit->setText(QStringLiteral("00:00:00"));
    m_w.endEdit->setText(QStringLiteral("00:00:00"));
    m_w.length->hide();
}

void RangeMarking::PlaceStartMarker()
{
    // The label is first fitted to its new text. Only its left changes; its row is kept.
    m_w.startMarker->adjustSize();
    m_w.startMarker->move(StartMarkerLeft(m_w.bar->SelStart(), m_w.bar->Max()),
                          m_w.startMarker->y());
}

void RangeMarking::PlaceEndMarker()
{
    // adjustSize must come first because the left depends on the label's own width: a mark at Max
    // with a 60-pixel label gets 39 + 296 - 60 = 275.
    m_w.endMarker->adjustSize();
    m_w.endMarker->move(EndMarkerLeft(m_w.bar->SelEnd(), m_w.bar->Max(), m_w.endMarker->width()),
                        m_w.endMarker->y());
}

void RangeMarking::ArrangeEndMarkerRow()
{
    // This must run after both markers are placed, since it compares their current lefts and
    // widths. Only the end marker changes row.
    QLabel* s = m_w.startMarker;
    QLabel* e = m_w.endMarker;
    e->move(e->x(), EndMarkerTop(s->x(), s->width(), s->y(), e->x(), e->width()));
}

void RangeMarking::WriteLengthFromSelection()
{
    // Both marks come from the bar here, so both are whole seconds.
    m_w.length->setText(LengthText(double(m_w.bar->SelStart()), double(m_w.bar->SelEnd())));
}

void RangeMarking::ShowMarker(bool start)
{
    // The marker text copies the edit, so callers write the edit before calling this. The row is
    // arranged for either side, because moving one marker can make the pair overlap or come apart.
    if (start) {
        m_w.startMarker->setText(QStringLiteral("[ ") + m_w.startEdit->text());
        PlaceStartMarker();
    } else {
        m_w.endMarker->setText(m_w.endEdit->text() + QStringLiteral(" ]"));
        PlaceEndMarker();
    }
    ArrangeEndMarkerRow();
    (start ? m_w.startMarker : m_w.endMarker)->show();
    m_w.length->show();
}

void RangeMarking::MarkFromPlayer(bool start)
{
    if (!m_sourceLoaded) {
        return;
    }
    // The mark takes the bar's whole second. A position of 75 is written to the edit as
    // FormatTime(75.0).
    const qint64 at = m_w.bar->Position();
    start ? m_w.bar->SetSelStart(at) : m_w.bar->SetSelEnd(at);
    (start ? m_w.startEdit : m_w.endEdit)->setText(FormatTime(double(at)));
    ShowMarker(start);
    WriteLengthFromSelection();
}

void RangeMarking::MarkTyped(bool start, double x)
{
    const double d = m_duration();
    // With a duration of 90.4, a typed 120 becomes 90.4 and so marks 90; a typed 50.5 is kept and
    // rounds to 50, halves going to even.
    if (!(d >= x)) {
        x = d; // beyond the end of the video: pulled back to it
    }
    const qint64 second = RoundHalfEven(x);
    start ? m_w.bar->SetSelStart(second) : m_w.bar->SetSelEnd(second);
    // The edit keeps the typed time in normal form, unclamped.
    QLineEdit* edit = start ? m_w.startEdit : m_w.endEdit;
    // The edit is re-read from its own text rather than from x, so a time past the end stays as
    // typed while the mark is pulled back.
    edit->setText(FormatTime(ParseTime(edit->text(), QLocale::system().decimalPoint().front())));
    ShowMarker(start);
    // A new start is paired with the bar's end second.
    if (start) {
        WriteLengthFromSelection();
    } else {
        // The length comes from the typed end, not from its rounded second.
        m_w.length->setText(LengthText(double(m_w.bar->SelStart()), x));
    }
}

void RangeMarking::ApplyTyped(bool start)
{
    if (!m_sourceLoaded) {
        return;
    }
    QLineEdit* edit = start ? m_w.startEdit : m_w.endEdit;
    // The decimal point follows the system locale, so a comma locale reads "1,5". A result of -1.0
    // counts as unreadable text; nothing changes then, and the edit keeps what was typed.
    const double t = ParseTime(edit->text(), QLocale::system().decimalPoint().front());
    if (t != -1.0) {
        MarkTyped(start, t);
    }
}

void RangeMarking::Erase()
{
    if (!m_sourceLoaded) {
        return;
    }
    m_w.bar->SetSelStart(0);
    m_w.bar->SetSelEnd(0);
    // Unlike Clear, this leaves the length line as it stands.
    m_w.startEdit->setText(FormatTime(0));
    m_w.endEdit->setText(FormatTime(0));
    m_w.startMarker->hide();
    m_w.endMarker->hide();
}
