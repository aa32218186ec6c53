/* Built as strict C99: a host written in C includes the header as it is. */
#include "k3containerUI/k3containerUI.h"

#include <stddef.h>

static const char* answerNothing(const struct MessageStruct* message, FreeReplyFn* freeReply) {
    (void)message;
    if (freeReply) *freeReply = NULL;
    return NULL;
}

struct InitializationStructure k3HostHeaderIsC = {NULL, answerNothing, NULL, NULL, NULL};
