#pragma once

#include "core_export.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

class CounterBackend;
class Preferences;

/// The steps of the open memo's lines (a SALE, a change or a removal of a line) that went out to the backend and got
/// no answer. While one is unsettled the backend may hold another memo than the panel shows, so nothing else is
/// done on the memo until it is settled: it is finished under its own key, through the line's retry-safe operation,
/// and the panel shows the memo as the backend then holds it before the cashier goes on.
class CORVANTA_CORE_EXPORT MemoSettlement
{
public:
    /// What SALE, MEMO ONLY, a line's Update or bin, Print and Save & New answer while a step is unsettled.
    static inline const QString kWaitMessage
        = QStringLiteral("A step of this memo got no answer from the server. Press Finish on the memo to complete it "
                         "and check the memo before going on.");

    /// The unsettled steps of the signed-in account, each as the cashier reads it ("SALE of Napa x 2").
    static QStringList pending(CounterBackend* backend);
    /// The notice the memo shows while `pending` is not empty.
    static QString noticeText(const QStringList& pending);
    /// Finishes every unsettled step under its key: a SALE puts its line on the memo, a change writes the line's new
    /// values, a removal deletes the line. Answers what was finished (empty when nothing was pending); raises when a
    /// step still gets no answer or is refused, leaving the steps not yet finished pending. `backend` and
    /// `preferences` must outlive the call.
    static QCoro::Task<QStringList> settle(CounterBackend* backend, Preferences* preferences);
};
