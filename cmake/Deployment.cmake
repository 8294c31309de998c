# Deployment settings: values fixed at build time that a launch can override
# through the environment variable of the same name.
set(QV_API_BASE "https://127.0.0.1:8443/api" CACHE STRING "Default maker API base address")
set(QV_PULSE_BASE "https://127.0.0.1:8443" CACHE STRING "Default presence service base address")
set(QV_IMAGE_HOST_BASE "https://127.0.0.1:8443/images" CACHE STRING "Image host base address")
set(QV_BACKEND_BASE "https://127.0.0.1:8443" CACHE STRING "Hosted backend base address")
set(QV_CA_FILE "" CACHE FILEPATH "CA certificate file the app trusts in addition to the system's")
set(QV_APP_VERSION "2.2.25" CACHE INTERNAL "Application version")
set(QV_BUILD_NUMBER "2087" CACHE INTERNAL "Build number")
set(QV_BACKEND_ANON_KEY "" CACHE STRING "Hosted backend public (anonymous) key; QV_BACKEND_ANON_KEY overrides it at launch")
if(QV_BACKEND_ANON_KEY)
  add_compile_definitions(QV_DEFAULT_BACKEND_ANON_KEY="${QV_BACKEND_ANON_KEY}")
endif()
