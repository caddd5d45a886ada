/*
 * Defines the one settings object, holding its in-class defaults until filled.
 */
#include "core/Options.h"

COptions g_Options;
