/*
 * Gives the base its virtual destructor, so deleting through it destroys the derived object.
 */
#include "script/XmlControlable.h"

CXmlControlable::~CXmlControlable() = default;
