// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

class QLabel;
class QLineEdit;
class TrackBar;

// The range marking beside the preview: the start and end marks on the track bar, the two
// time edits, the "[ start" and "end ]" markers under the bar and the length line. A mark is
// set from the player's position or typed; Enter in an edit or leaving it for another control
// of the window applies the typed time (the window losing activation or a popup opening does
// not). Nothing happens while no source is loaded.
class RangeMarking : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        TrackBar* bar = nullptr;
        QLineEdit* startEdit = nullptr;
        QLineEdit* endEdit = nullptr;
        QLabel* startMarker = nullptr;
        QLabel* endMarker = nullptr;
        QLabel* length = nullptr;
    };

    // duration: the source's length in seconds.
    RangeMarking(Widgets widgets, std::function<double()> duration, QObject* parent = nullptr);

    void SetSourceLoaded(bool loaded) { m_sourceLoaded = loaded; }

    // A new source: both marks at 0 and hidden, the edits at "00:00:00", no length line.
    void Clear();
    // The mark at the track bar's position; its edit shows that second.
    void MarkFromPlayer(bool start);
    // The mark at a time in seconds, pulled back to the end of the video when beyond it and
    // rounded to the second, halves to even; the edit keeps its own typed time in normal form.
    void MarkTyped(bool start, double seconds);
    // The time typed into the edit, when it reads as one.
    void ApplyTyped(bool start);
    // Both marks back to 0, the edits to "00:00:00", the markers hidden.
    void Erase();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowMarker(bool start);
    void PlaceStartMarker();
    void PlaceEndMarker();
    void ArrangeEndMarkerRow();
    void WriteLengthFromSelection();

    Widgets m_w;
    std::function<double()> m_duration;
    bool m_sourceLoaded = false;
};
