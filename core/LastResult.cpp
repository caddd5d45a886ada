/*
 * Defines the one result variable that the header declares extern.
 */
#include "core/LastResult.h"

HRESULT g_hr = S_OK;
