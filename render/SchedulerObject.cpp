/*
 * Defines the virtual destructor through which derived objects can be deleted by base pointer.
 */
#include "render/SchedulerObject.h"

CSchedulerObject::~CSchedulerObject() = default;
