// The base of every object that takes its parameters from the script store and fetches them again after
// the store has read the script anew.
#pragma once

class CXmlControlable {
public:
    virtual ~CXmlControlable();
    // Fetches this object's values and animators from the store again and binds them to their targets.
    virtual void UpdateFromXml() = 0;
};
