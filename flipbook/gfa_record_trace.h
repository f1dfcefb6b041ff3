// Debug trace of record headers (printed when DEZ_GFA_DEBUG is set).
#pragma once

#include "flipbook/gfa_record.h"

void GFAtrace_head(const GFAhead* head);
