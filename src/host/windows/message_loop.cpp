/*
 * Pumps messages through a GetMessage function that can be swapped in, translating and dispatching
 * each one until quit or an error.
 */
#include "message_loop.h"

int runMessageLoop(GetMessageFunction getMessage)
{
    MSG message;
    for (;;) {
        const BOOL received = getMessage(&message, nullptr, 0, 0);
        if (received == 0)
            return 0;
        if (received == -1)
            return 1;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
