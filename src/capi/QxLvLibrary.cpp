// Entry translation unit of the shared library; the exports live in src/capi.
