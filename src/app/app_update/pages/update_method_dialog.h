#pragma once

#include <QDialog>

#include <qcorotask.h>

/// "Choose Update Method": download in the browser or in the program. A click outside or Escape
/// closes it like "Cancel".
class UpdateMethodDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Choice { Cancel, Manual, InApp };

    explicit UpdateMethodDialog(QWidget* parent = nullptr);

    /// Opens the dialog over the context's window and answers the choice.
    static QCoro::Task<Choice> ask(QWidget* context);
};
