# Layer rule: logic libraries never reach Qt Widgets, directly or through
# anything they link. Call after every target is defined; names of targets
# not (yet) in the tree are passed over.

# Targets named by one LINK_LIBRARIES / INTERFACE_LINK_LIBRARIES entry.
function(_evo_link_entry_targets entry out)
  set(result)
  if(entry MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
    set(entry ${CMAKE_MATCH_1})
  endif()
  # Other generator expressions name no plain target we could follow.
  if(NOT entry MATCHES "[$<>]" AND TARGET ${entry})
    get_target_property(aliased ${entry} ALIASED_TARGET)
    if(aliased)
      set(entry ${aliased})
    endif()
    set(result ${entry})
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(evo_forbid_widgets)
  foreach(logic ${ARGN})
    if(NOT TARGET ${logic})
      continue()
    endif()
    # Walk breadth-first, remembering how each target was reached.
    set(queue ${logic})
    set(seen ${logic})
    set(via_${logic} ${logic})
    while(queue)
      list(POP_FRONT queue current)
      set(entries)
      get_target_property(type ${current} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${current} LINK_LIBRARIES)
        if(direct)
          list(APPEND entries ${direct})
        endif()
      endif()
      get_target_property(usage ${current} INTERFACE_LINK_LIBRARIES)
      if(usage)
        list(APPEND entries ${usage})
      endif()
      foreach(entry ${entries})
        _evo_link_entry_targets("${entry}" next)
        if(entry MATCHES "Qt[0-9]*(::)?Widgets" OR next MATCHES "Qt[0-9]*::Widgets")
          message(FATAL_ERROR
            "Logic library '${logic}' links Qt Widgets (through ${via_${current}} -> ${entry}). "
            "Logic stays below the widget layer: move the widget code to ui_qt/ or the program's "
            "widget library.")
        endif()
        if(next AND NOT next IN_LIST seen)
          list(APPEND seen ${next})
          list(APPEND queue ${next})
          set(via_${next} "${via_${current}} -> ${next}")
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()

# Widget code is told by its file name: it lives in a window/ folder or its
# stem ends in _dialog or _view. The logic library holds none of it, and the
# widget library nothing else, so a name never hides what a file may include.
function(evo_widget_files_apart logic widgets)
  get_target_property(logic_sources ${logic} SOURCES)
  foreach(source ${logic_sources})
    if(source MATCHES "(^|/)window/|_(dialog|view)\\.(cpp|h)$")
      message(FATAL_ERROR "Widget file '${source}' is in the logic library '${logic}'.")
    endif()
  endforeach()
  get_target_property(widget_sources ${widgets} SOURCES)
  foreach(source ${widget_sources})
    if(NOT source MATCHES "(^|/)window/|_(dialog|view)\\.(cpp|h)$")
      message(FATAL_ERROR "'${source}' of the widget library '${widgets}' is named like logic: "
                          "move it to window/ or name it *_dialog or *_view.")
    endif()
  endforeach()
endfunction()
