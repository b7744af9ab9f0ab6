#pragma once

#include "core_export.h"
#include "shared/resumable_operation.h"

#include <QString>

#include <qcorotask.h>

/// Finishing the money actions an earlier attempt (or an earlier run of the program) left part-way, with their own
/// captured entries and keys, before a page starts another of the same kind.
namespace UnfinishedActions {

/// Finishes every unfinished operation of `operation`'s kind but the one of `except`. A refusal frees its operation
/// (nothing of it is left on the server) and is only logged; any other failure keeps it and is raised, as is a
/// resume refused because another run is in progress (`busyText`). `what` names the action in the log.
CORVANTA_CORE_EXPORT QCoro::Task<> finish(ResumableOperation& operation, ResumableOperation::Body body, QString what,
                                          QString busyText, QString except = {});

/// At a page's opening: `finish` for all of them; false, logged, when one could not be finished yet.
CORVANTA_CORE_EXPORT QCoro::Task<bool> finishAtOpening(ResumableOperation& operation, ResumableOperation::Body body,
                                                       QString what, QString busyText);

/// What a page shows of the unfinished operations of `operation`'s kind, each with its subject and the total it
/// captured ("due collection" of 01720300101, 150.00), so none hides until someone opens that one dialog; empty when
/// there are none.
CORVANTA_CORE_EXPORT QString notice(const ResumableOperation& operation, const QString& what);

} // namespace UnfinishedActions
