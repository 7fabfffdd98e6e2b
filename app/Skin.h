// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QApplication;
class QFont;
class QString;

// The program's look: one style sheet, palette and font for every window and standard dialog.
// Widgets with the property skinExempt (the speed buttons of the toolbar and the player) keep a
// look of their own: no rule of the skin names their class.
namespace Skin {

// The windows are laid out at fixed sizes for this font: 11 pixels, whatever the desktop's.
QFont DesignedFont();
QString StyleSheet();
void Apply(QApplication& app);

} // namespace Skin
