#include "batch/form2.h"

#include <QCloseEvent>

#include "shell/ui/dressing.h"
#include "shell/ui/layout.h"
#include "shell/ui/qt_text.h"

namespace tessaline {

Form2::Form2(AppContext& context)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      context_(context) {
    setObjectName(QStringLiteral("Form2"));
    setFixedSize(TwipsToPixels(8040), TwipsToPixels(6795));
}

void Form2::Form_Load() {
    ApplyButtonColours(this);
    setWindowTitle(ToQString(kProductTitle));
    setWindowIcon(ApplicationIcon());
}

void Form2::showEvent(QShowEvent* event) {
    if (!placed_) CentreOnScreen(this);
    placed_ = true;
    QWidget::showEvent(event);
}

void Form2::closeEvent(QCloseEvent* event) {
    event->accept();
    EndProgram();
}

}  // namespace tessaline
