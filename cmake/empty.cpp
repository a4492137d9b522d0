// Anchors a shared library whose code comes from its static core.
