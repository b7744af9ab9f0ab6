#pragma once

#include "core/message_error.h"
#include "core_export.h"

/// A failure to build or send a print job; the message is meant for the cashier.
class CORVANTA_CORE_EXPORT PrintError : public MessageError
{
public:
    using MessageError::MessageError;
};
