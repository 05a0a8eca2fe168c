# JUCE is compiled exactly once per build tree, into two static libraries:
#
#   sorvane_juce_dsp  juce_core, juce_audio_basics, juce_audio_formats, juce_dsp
#                     (no GUI: the engine links only this one)
#   sorvane_juce_gui  events, data structures, graphics, GUI, audio devices,
#                     audio processors (with VST3 and LV2 hosting) and audio utils
#
# Each re-exports the include paths and definitions it was compiled with, so a
# test or tool that links it compiles in seconds. The plug-in's wrapper targets
# link the same objects, so the shipped binaries run exactly the code the tests run.

find_package(PkgConfig REQUIRED)
pkg_check_modules(SORVANE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
pkg_check_modules(SORVANE_IMAGES REQUIRED IMPORTED_TARGET libpng libjpeg)
pkg_check_modules(SORVANE_GUI_DEPS REQUIRED IMPORTED_TARGET freetype2 alsa)
# juce_core's URL streams speak HTTPS through libcurl.
pkg_check_modules(SORVANE_CURL REQUIRED IMPORTED_TARGET libcurl)


set(SORVANE_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_LOG_ASSERTIONS=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_AU=0
    LINUX=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

function(_sorvane_juce_library target)
    cmake_parse_arguments(ARG "" "" "MODULES;LINK" ${ARGN})
    add_library(${target} STATIC)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_compile_features(${target} PUBLIC cxx_std_17)
    target_compile_definitions(${target} PUBLIC ${SORVANE_JUCE_DEFINITIONS})
    target_include_directories(${target} SYSTEM PUBLIC /usr/share/juce/modules)
    foreach(module IN LISTS ARG_MODULES)
        # Only this module's own translation units: its dependencies live in
        # the other library or are listed here too, so nothing is compiled twice.
        get_target_property(sources ${module} INTERFACE_SOURCES)
        target_sources(${target} PRIVATE ${sources})
        target_compile_definitions(${target} PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    # JUCE's own sources are not ours to warn about.
    target_compile_options(${target} PRIVATE -w)
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
endfunction()

_sorvane_juce_library(sorvane_juce_dsp
    MODULES juce_core juce_audio_basics juce_audio_formats juce_dsp
    LINK PkgConfig::SORVANE_CODECS PkgConfig::SORVANE_CURL Threads::Threads ${CMAKE_DL_LIBS} rt z)

_sorvane_juce_library(sorvane_juce_gui
    MODULES juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
            juce_audio_devices juce_audio_processors juce_audio_utils
    LINK sorvane_juce_dsp PkgConfig::SORVANE_IMAGES PkgConfig::SORVANE_GUI_DEPS)

# The Standalone plays through JACK as well as ALSA (libjack is loaded when a
# JACK device is opened); its JACK client, and so its ports, carry the
# product's name.
target_compile_definitions(sorvane_juce_gui PRIVATE JUCE_JACK=1 JUCE_JACK_CLIENT_NAME="${SORVANE_PRODUCT_NAME}")

# Plug-in hosting and the plug-in wrappers need the VST3 SDK and lilv headers
# that ship inside juce_audio_processors.
target_include_directories(sorvane_juce_gui SYSTEM PUBLIC
    $<TARGET_PROPERTY:juce_vst3_headers,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:juce_lilv_headers,INTERFACE_INCLUDE_DIRECTORIES>)
