#pragma once

#include <QObject>

class QApplication;
class QPoint;
class QWidget;

/// Tooltips that hold texts from data. Qt shows a plain tooltip on one line, and wraps one only at blanks: a name
/// of 300 characters without a blank ran off the screen's edge. A tooltip here breaks its lines at blanks, and
/// inside a word too long for a line, so every line stays on the screen.
class ToolTipText : public QObject
{
    Q_OBJECT
public:
    /// The text with a line break wherever a line would be wider than a tooltip's line on the screen of `near`
    /// (the primary screen without it). Line breaks of its own stay; rich text, which wraps itself, and a text
    /// that fits come back as given.
    static QString wrapped(const QString& text, const QWidget* near = nullptr);
    /// Shows `text` as the tooltip of `widget` at `globalPos`, wrapped.
    static void show(const QPoint& globalPos, const QString& text, QWidget* widget);
    /// From now on every widget's tooltip and every list row's tooltip (Qt::ToolTipRole) in `app` shows wrapped.
    static void install(QApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
