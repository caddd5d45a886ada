# The resource catalogue: type, number and file of every embedded resource.
# Types are "X", "RCDATA", "BITMAP", "PNG"-free: D3DX recognises picture formats from the data.
