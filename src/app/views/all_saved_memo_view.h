#pragma once

#include <QWidget>

/// All Saved Memo: The archive of saved memos: preview, reprint and return.
class AllSavedMemoView : public QWidget
{
    Q_OBJECT
public:
    explicit AllSavedMemoView(QWidget* parent = nullptr);
};
