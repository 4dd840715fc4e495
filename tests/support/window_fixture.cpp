/*
 * Helpers that window tests share: the expected error report text, a check of each control against
 * a twip-based design, a check that accessible names are present and unique, and a walk along the
 * Tab focus chain. Each check reports failures through gtest, tagged with the control's object
 * name.
 */
#include "support/window_fixture.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <set>

#include "shell/error_report.h"
#include "shell/ui/exact_text_box.h"
#include "shell/ui/qt_text.h"

namespace tessaline::testing {

std::u16string WindowTest::Report(std::u16string_view description, std::u16string_view procedure,
                                  int line) {
    // The procedure name is wrapped as "in …procedure " and passed with the line as the report's
    // location.
    return ErrorReportMessage(description,
                              u"in Tessaline2021/08/31." + std::u16string(procedure) + u" ", line);
}

void ExpectLayout(const QWidget& window, std::initializer_list<ControlCase> controls) {
    for (const ControlCase& c : controls) {
        const QWidget* control = window.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(control, nullptr) << c.name;
        // Twips become pixels at 15 per pixel, rounded: a left of 1200 twips gives 80, and 1207
        // gives 80.5, which rounds to 81.
        EXPECT_EQ(control->geometry(),
                  QRect(std::lround(c.left / 15.0), std::lround(c.top / 15.0),
                        std::lround(c.width / 15.0), std::lround(c.height / 15.0)))
            << c.name;
        EXPECT_EQ(control->parentWidget()->objectName(), QString::fromLatin1(c.container))
            << c.name;
        // The text comes from the kinds of control listed below; for a control of any other kind
        // it stays empty, so the design must give "" for it.
        QString text;
        if (auto* button = qobject_cast<const QAbstractButton*>(control)) text = button->text();
        if (auto* frame = qobject_cast<const QGroupBox*>(control)) text = frame->title();
        if (auto* box = qobject_cast<const ExactTextBox*>(control)) text = ToQString(box->text());
        if (auto* edit = qobject_cast<const QLineEdit*>(control)) text = edit->text();
        if (auto* bar = qobject_cast<const QProgressBar*>(control)) text = bar->text();
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(control->font().family(), QStringLiteral("Arial")) << c.name;
        // Push buttons are expected at 11.25 points; every other control at 9.
        EXPECT_DOUBLE_EQ(control->font().pointSizeF(),
                         qobject_cast<const QPushButton*>(control) ? 11.25 : 9)
            << c.name;
        EXPECT_TRUE(control->font().bold()) << c.name;
    }
}

void ExpectDistinctAccessibleNames(const QWidget& window) {
    std::set<QString> names;
    int controls = 0;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (control->objectName().isEmpty()) continue;  // a part of a control, such as a header
        // Only buttons, frames, scroll areas, line edits and progress bars must carry a name.
        if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QGroupBox*>(control) &&
            !qobject_cast<QAbstractScrollArea*>(control) && !qobject_cast<QLineEdit*>(control) &&
            !qobject_cast<QProgressBar*>(control))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr) << control->objectName().toStdString();
        const QString name = accessible->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << control->objectName().toStdString();
        // insert returns false when the name is already in the set, that is, when two controls
        // share it.
        EXPECT_TRUE(names.insert(name).second)
            << control->objectName().toStdString() << " shares " << name.toStdString();
        ++controls;
    }
    // Fails if too few controls were checked at all, so a near-empty match cannot pass.
    EXPECT_GT(controls, 10);
}

std::vector<std::string> TabVisits(QWidget* start, int steps) {
    std::vector<std::string> visited;
    QWidget* current = start;
    for (int k = 0; k < steps; ++k) {
        // Steps past widgets that Tab skips and past unchecked option buttons, so each step counts
        // one Tab stop; start itself is recorded only if the chain comes back to it.
        do {
            current = current->nextInFocusChain();
        } while (!(current->focusPolicy() & Qt::TabFocus) ||
                 (qobject_cast<QRadioButton*>(current) &&
                  !qobject_cast<QRadioButton*>(current)->isChecked()));
        visited.push_back(current->objectName().toStdString());
    }
    return visited;
}

}  // namespace tessaline::testing
