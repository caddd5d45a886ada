# The subsystems' libraries, one way down: app -> demo -> fx -> render -> core -> platform; script and media
# sit on core, render uses script (animator holders) and fx uses media (the television's video). The host
# services sit on the platform beside the subsystems, and only app uses them. The native and the browser
# builds both take this list.
lumaris_subsystem(core DEPENDS lumaris_platform)
lumaris_subsystem(script DEPENDS lumaris_core)
lumaris_subsystem(media DEPENDS lumaris_core)
lumaris_subsystem(render DEPENDS lumaris_core lumaris_script)
lumaris_subsystem(fx DEPENDS lumaris_render lumaris_media)
lumaris_subsystem(demo DEPENDS lumaris_fx)
lumaris_subsystem(app DEPENDS lumaris_demo lumaris_host)
