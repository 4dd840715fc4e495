#pragma once

#include <QWidget>

#include "shell/ui/app_context.h"

namespace tessaline {

// The batch window: a list of files cleaned one after another into an output folder.
class Form2 : public QWidget {
    Q_OBJECT
public:
    explicit Form2(AppContext& context);
    void Form_Load();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& context_;
    bool placed_ = false;  // centred on the screen when first shown
};

}  // namespace tessaline
