// The precompiled header of the engine and the plug-ins is built with this target.
