#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

/// A whole-window page body: a card in the middle of the window with a title and a message. Used by
/// the screens outside the main frame.
class CenteredMessage
{
public:
    struct Parts
    {
        QLabel* title;
        QLabel* message;
        QVBoxLayout* card; // buttons go here, below the message
    };
    static Parts build(QWidget* page, const QString& title, const QString& message);
};
