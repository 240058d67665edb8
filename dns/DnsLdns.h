#pragma once
// ldns for C++: its common.h defines bool, true and false as macros unless
// the C99 boolean header was seen first, and those macros break standard
// headers included later (a comparison with `true` turns into one with 1).
// Every file includes ldns through this header.
#include <stdbool.h>

#include <stdbool.h>

#include <ldns/ldns.h>
