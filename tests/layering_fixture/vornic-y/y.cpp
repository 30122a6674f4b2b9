// Built by two libraries.
