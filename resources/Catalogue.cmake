# The resource catalogue: type, number and file of every embedded resource.
# Types are "X", "RCDATA", "BITMAP", "PNG"-free: D3DX recognises picture formats from the data.
# The built-in demo script, read unless --script names a file.
lumaris_embed(SCRIPT 1 ${CMAKE_CURRENT_SOURCE_DIR}/script/demo.xml)
