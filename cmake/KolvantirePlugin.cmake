# The VST3 module. An AAX module is not built: its SDK is not available here.

juce_add_plugin(KOLVANTIRE
    PRODUCT_NAME "KOLVANTIRE"
    COMPANY_NAME "zorvath"
    VERSION 1.0.3
    PLUGIN_MANUFACTURER_CODE Qz8w
    PLUGIN_CODE Vpn4
    FORMATS VST3
    VST3_CATEGORIES Fx Analyzer
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_link_libraries(KOLVANTIRE
    PUBLIC kolvantire_lib
    PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)

set(KOLVANTIRE_VST3_BUNDLE
    "${CMAKE_BINARY_DIR}/KOLVANTIRE_artefacts/$<CONFIG>/VST3/KOLVANTIRE.vst3")

include(${CMAKE_CURRENT_LIST_DIR}/PatchedVst3Wrapper.cmake)
