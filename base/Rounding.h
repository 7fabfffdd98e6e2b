// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4). Not a number gives
// 0; values beyond +-9e18 are held there.
qint64 RoundHalfEven(double value);
