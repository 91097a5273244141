#pragma once

#include <QStringList>

#include <gtest/gtest.h>

namespace zelt::test {

// A window's or engine's log lines without their time of day.
QStringList LogTexts(const QStringList &lines);

// True when the expected texts appear among the texts in this order (other lines may
// come between them); the failure names the first one missing and shows the texts.
::testing::AssertionResult InOrder(const QStringList &texts, const QStringList &expected);

} // namespace zelt::test
