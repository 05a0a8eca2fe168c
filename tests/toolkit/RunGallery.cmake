# Runs the toolkit gallery into a fresh folder and checks its pictures.
file(REMOVE_RECURSE "${OUT_DIR}")

execute_process(COMMAND "${GALLERY}" "${OUT_DIR}"
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
message("${output}${errors}")

if(NOT result EQUAL 0)
    message(FATAL_ERROR "toolkit-gallery failed with ${result}")
endif()

set(expected
    knobs.png
    knobs@2x.png
    chips.png
    selector.png
    value-entry.png
    tooltips.png
    shortcut-sheet.png
    widgets.png
    controls.png
    controls@1.35.png)

foreach(name IN LISTS expected)
    set(path "${OUT_DIR}/${name}")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "missing ${path}")
    endif()
    file(SIZE "${path}" size)
    if(size EQUAL 0)
        message(FATAL_ERROR "empty ${path}")
    endif()
endforeach()
