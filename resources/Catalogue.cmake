# The resource catalogue: type, number and file of every embedded resource.
# Types are "X", "RCDATA", "BITMAP", "PNG"-free: D3DX recognises picture formats from the data.
# The built-in demo script, read unless --script names a file.
lumaris_embed(SCRIPT 1 ${CMAKE_CURRENT_SOURCE_DIR}/script/demo.xml)

# Generated assets come from tools/ (their targets are listed last, so they exist before embedding).
# "BITMAP" resources hold a packed DIB (BITMAPINFOHEADER, colour table, bottom-up rows) without the
# 14-byte file header, as a bitmap resource does; "RCDATA" pictures are whole files.
set(a ${LUMARIS_ASSET_DIR})

# Meshes: binary MSZIP-compressed X for the objects, text X for the two sky boxes.
lumaris_embed("X" 119 ${a}/tvcube.x)
lumaris_embed("X" 121 ${a}/box100.x)
lumaris_embed("X" 122 ${a}/hexagon_circle2.x)
lumaris_embed("X" 123 ${a}/tvframe_7.x)
lumaris_embed("X" 142 ${a}/skybox_g.x)
lumaris_embed("X" 149 ${a}/skybox_c.x)

# Bump maps, environment cubes, overlays.
lumaris_embed("RCDATA" 132 ${a}/FieldstoneBump.png)
lumaris_embed("RCDATA" 133 ${a}/grace_cross.dds)
lumaris_embed("RCDATA" 134 ${a}/sunol_cubemap_blur.dds)
lumaris_embed("RCDATA" 135 ${a}/bumpmap.png)
lumaris_embed("RCDATA" 136 ${a}/stripe.bmp)
lumaris_embed("RCDATA" 138 ${a}/tovik_load.bmp)
lumaris_embed("RCDATA" 139 ${a}/lumaris2.png)
lumaris_embed("RCDATA" 140 ${a}/white.bmp)
lumaris_embed("RCDATA" 141 ${a}/border.png)

# Sky-box faces: face k of a box is cube face k (+X, -X, +Y, -Y, +Z, -Z), named <prefix>0k.png.
lumaris_embed("RCDATA" 143 ${a}/g_c05.png)
lumaris_embed("RCDATA" 144 ${a}/g_c00.png)
lumaris_embed("RCDATA" 145 ${a}/g_c01.png)
lumaris_embed("RCDATA" 146 ${a}/g_c02.png)
lumaris_embed("RCDATA" 147 ${a}/g_c03.png)
lumaris_embed("RCDATA" 148 ${a}/g_c04.png)
lumaris_embed("RCDATA" 150 ${a}/c_c05.png)
lumaris_embed("RCDATA" 151 ${a}/c_c00.png)
lumaris_embed("RCDATA" 152 ${a}/c_c01.png)
lumaris_embed("RCDATA" 153 ${a}/c_c02.png)
lumaris_embed("RCDATA" 154 ${a}/c_c03.png)
lumaris_embed("RCDATA" 155 ${a}/c_c04.png)

# The setup dialog's picture.
lumaris_embed("BITMAP" 118 ${a}/setup_banner.dib)

list(APPEND LUMARIS_EMBEDDED_TARGETS lumaris_pictures lumaris_skies lumaris_meshes)

# Effect texts of the image effects: glow, blur pyramid, depth-of-field blur.
lumaris_embed("RCDATA" 128 ${CMAKE_CURRENT_SOURCE_DIR}/effects/Glow128.fx)
lumaris_embed("RCDATA" 129 ${CMAKE_CURRENT_SOURCE_DIR}/effects/Blur129.fx)
lumaris_embed("RCDATA" 130 ${CMAKE_CURRENT_SOURCE_DIR}/effects/Dof130.fx)
# Their blur passes over a source as large as the target, drawn as point reads.
lumaris_embed("RCDATA" 156 ${CMAKE_CURRENT_SOURCE_DIR}/effects/TexelTaps.fx)
# Effect texts of the reflective object and the television cube.
lumaris_embed("RCDATA" 127 ${CMAKE_CURRENT_SOURCE_DIR}/effects/reflect_bumpmap.fx)
lumaris_embed("RCDATA" 131 ${CMAKE_CURRENT_SOURCE_DIR}/effects/tvcube_bumpmap.fx)
