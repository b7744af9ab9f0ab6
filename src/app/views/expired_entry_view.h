#pragma once

#include <QWidget>

/// Expired Products & Entry: Write off expired stock and review earlier write-offs.
class ExpiredEntryView : public QWidget
{
    Q_OBJECT
public:
    explicit ExpiredEntryView(QWidget* parent = nullptr);
};
