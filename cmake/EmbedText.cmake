# Embeds a text file in the program as a generated C++ source, at build time, so the file in the
# tree is the only copy there is.
#
#   quve_embed_text(OUTPUT <generated.cpp> INPUT <file> HEADER <include path> FUNCTION <Ns::Name>)
#
# The generated source includes HEADER and defines `std::string_view FUNCTION()` returning the
# file's bytes exactly (followed by a terminating NUL that the view does not count). Add OUTPUT
# to a target's sources. The bytes travel as character literals, which every compiler accepts
# at any length.

if(CMAKE_SCRIPT_MODE_FILE)
    file(READ "${INPUT}" hex HEX)
    # 24 bytes per line, then one character literal per byte.
    string(REPEAT "[0-9a-f]" 48 line)
    string(REGEX REPLACE "(${line})" "\\1\n    " hex "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    get_filename_component(inputName "${INPUT}" NAME)
    file(WRITE "${OUTPUT}.tmp"
        "// Generated at build time from ${inputName}; edit that file instead.\n"
        "#include \"${HEADER}\"\n\n"
        "namespace {\n\n"
        "constexpr char EmbeddedText[] = {\n    ${bytes}'\\0'};\n\n"
        "} // namespace\n\n"
        "std::string_view ${FUNCTION}() {\n"
        "    return {EmbeddedText, sizeof EmbeddedText - 1};\n"
        "}\n")
    # Rewrite only on change, so an untouched file does not recompile its users.
    file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
    file(REMOVE "${OUTPUT}.tmp")
    return()
endif()

set(QUVE_EMBED_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(quve_embed_text)
    cmake_parse_arguments(ARG "" "OUTPUT;INPUT;HEADER;FUNCTION" "" ${ARGN})
    add_custom_command(
        OUTPUT ${ARG_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${ARG_INPUT} -DOUTPUT=${ARG_OUTPUT} -DHEADER=${ARG_HEADER}
                -DFUNCTION=${ARG_FUNCTION} -P ${QUVE_EMBED_TEXT_SCRIPT}
        DEPENDS ${ARG_INPUT} ${QUVE_EMBED_TEXT_SCRIPT}
        COMMENT "Embedding ${ARG_INPUT}"
        VERBATIM)
endfunction()
