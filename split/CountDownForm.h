// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/FixedDialog.h"

#include <QTimer>
#include <memory>

namespace Ui {
class TCountDownForm;
}
class PowerControl;

// The ten-second countdown before the program exits or the computer is turned off. It knows
// nothing of the window that owns it: it asks for the exit and says when it is put away.
class TCountDownForm : public FixedDialog
{
    Q_OBJECT
public:
    enum Action
    {
        ExitProgram = 0,
        TurnOff = 1
    };

    // owner is the window the dialog is modal to (disabled while it shows).
    TCountDownForm(QWidget* owner, PowerControl* power);
    ~TCountDownForm() override;

    Ui::TCountDownForm* Form() const { return m_ui.get(); }

    // Set before each showing.
    void Prepare(int action, const QString& nowCaption, const QString& messagePrefix);

    int SecondsLeft() const { return m_secondsLeft; }
    int CountdownAction() const { return m_action; }
    const QString& MessagePrefix() const { return m_prefix; }
    QTimer& Timer() { return m_tmrCountdown; }

    void tmrCountdownTimer();
    void btnDoNowClick();
    void btnCancelClick();

signals:
    // "Do it now" or the end of the count with the exit chosen.
    void exitRequested();
    // The dialog was put away (by Cancel, closing or the program's own end): the job's display
    // may be ended.
    void dismissed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<Ui::TCountDownForm> m_ui;
    PowerControl* m_power;
    QTimer m_tmrCountdown;
    int m_secondsLeft = 10;
    int m_action = ExitProgram;
    QString m_prefix;
};
