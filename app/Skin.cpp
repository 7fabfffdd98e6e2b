// SPDX-License-Identifier: GPL-3.0-or-later
#include "Skin.h"

#include "base/Pictures.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTimer>

namespace Skin {

namespace {

// Watches every widget of the program for what the style sheet alone cannot do.
// - A desktop theme may set its own font once the program runs (or whenever the user changes
//   it): the designed font is put back each time.
// - A combo box's list draws its entries by the style sheet's item rules (the highlighted one
//   on the highlight colour) only with a styled item delegate.
class SkinKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* combo = qobject_cast<QComboBox*>(watched);
                combo && !qobject_cast<QStyledItemDelegate*>(combo->itemDelegate())) {
                combo->setItemDelegate(new QStyledItemDelegate(combo));
            }
            return false;
        }
        if (watched == qApp && event->type() == QEvent::ApplicationFontChange && !m_pending &&
            QApplication::font() != DesignedFont()) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                QApplication::setFont(DesignedFont());
            });
        }
        return false;
    }

private:
    bool m_pending = false;
};

} // namespace

QFont DesignedFont()
{
    // The windows' own face where a desktop has it, else a sans-serif of the same size.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QString StyleSheet()
{
    // The designed size for every widget, whatever the desktop's font: the windows are laid
    // out for it.
    return QStringLiteral(R"(
* { font-size: 11px; }
QDialog, QMessageBox { background: #eef2f7; }
QLineEdit {
    background: #ffffff; border: 1px solid #9fb3cc; border-radius: 3px;
    padding: 1px 4px; selection-background-color: #3a7bd5;
}
QLineEdit:focus { border: 1px solid #3a7bd5; }
QLineEdit:disabled { background: #e4e9f0; color: #7d8899; }
QComboBox {
    background: #ffffff; color: #1b2a3d; border: 1px solid #9fb3cc; border-radius: 3px;
    padding: 1px 6px;
}
QComboBox:focus { border: 1px solid #3a7bd5; }
QComboBox:disabled { background: #e4e9f0; color: #8a94a3; border-color: #b8c4d3; }
QComboBox::drop-down {
    subcontrol-origin: padding; subcontrol-position: center right; width: 16px;
    border: none; border-left: 1px solid #c9d4e3;
}
QComboBox::down-arrow { image: url(ARROW); width: 10px; height: 6px; }
QComboBox::down-arrow:disabled { image: url(ARROW_DISABLED); }
QComboBox QAbstractItemView {
    background: #ffffff; color: #1b2a3d; border: 1px solid #9fb3cc; outline: 0;
    selection-background-color: #3a7bd5; selection-color: #ffffff;
}
QComboBox QAbstractItemView::item { min-height: 17px; color: #1b2a3d; }
QComboBox QAbstractItemView::item:selected { background: #3a7bd5; color: #ffffff; }
QPushButton {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfefe, stop:1 #dbe4ef);
    border: 1px solid #8ea5c2; border-radius: 4px; padding: 3px 10px; min-height: 16px;
    color: #1b2a3d;
}
QPushButton:hover { border-color: #3a7bd5; }
QPushButton:pressed { background: #cbd8e8; }
QPushButton:default { border: 1px solid #3a7bd5; }
QPushButton:disabled { color: #8a94a3; border-color: #b8c4d3; }
QProgressBar {
    background: #ffffff; border: 1px solid #9fb3cc; border-radius: 4px; text-align: center;
}
QProgressBar::chunk {
    border-radius: 3px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6fb1ff, stop:1 #2f6fc2);
}
QScrollBar:vertical { background: #e4e9f0; width: 12px; margin: 0; }
QScrollBar::handle:vertical { background: #a9bad0; border-radius: 5px; min-height: 24px; margin: 1px; }
QScrollBar:horizontal { background: #e4e9f0; height: 12px; margin: 0; }
QScrollBar::handle:horizontal { background: #a9bad0; border-radius: 5px; min-width: 24px; margin: 1px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QToolTip { background: #fffbe6; color: #1b2a3d; border: 1px solid #c9b458; }
)")
        .replace(QStringLiteral("ARROW_DISABLED"),
                 Pictures::Path(QStringLiteral("combo_arrow_disabled")))
        .replace(QStringLiteral("ARROW"), Pictures::Path(QStringLiteral("combo_arrow")));
}

void Apply(QApplication& app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p = app.palette();
    const QColor ink(0x1b, 0x2a, 0x3d);
    p.setColor(QPalette::Window, QColor(0xee, 0xf2, 0xf7));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Button, QColor(0xe6, 0xec, 0xf4));
    p.setColor(QPalette::Highlight, QColor(0x3a, 0x7b, 0xd5));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Texts are dark while enabled and greyed while disabled, so that a disabled window looks
    // disabled throughout.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            p.setColor(group, role, ink);
        }
    }
    const QColor grey(0x8a, 0x94, 0xa3);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, grey);
    }
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0xe4, 0xe9, 0xf0));
    app.setPalette(p);
    QApplication::setFont(DesignedFont());
    app.setStyleSheet(StyleSheet());
    const QString keeper = QStringLiteral("SkinKeeper");
    if (!app.findChild<QObject*>(keeper, Qt::FindDirectChildrenOnly)) {
        auto* filter = new SkinKeeper(&app);
        filter->setObjectName(keeper);
        app.installEventFilter(filter);
    }
}

} // namespace Skin
