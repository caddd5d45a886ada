/*
 * Defines the shared variable that receives Direct3D call results, initially success.
 */
#include "app/LastResult.h"

HRESULT g_hr = S_OK;
