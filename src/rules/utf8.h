// The rules' name for the one UTF-8 decoder, which lives with the failure
// texts: those are written from every layer, the lowest included.
#ifndef QUARVEL_RULES_UTF8_H
#define QUARVEL_RULES_UTF8_H

#include "errors/utf8.h"

#endif
