# tl_embed(TARGET SYMBOL FILE): links the bytes of FILE into TARGET as
#   extern const unsigned char SYMBOL[]; extern const std::size_t SYMBOL_size;
# The assembler includes the file directly, so large fonts cost no build time.
function(tl_embed target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  # Read-only data, and on ELF a note that the stack need not be executable;
  # PE/COFF (Windows) names the section .rdata and has no such note.
  if(WIN32)
    set(rodata ".section .rdata,\"dr\"")
    set(stack_note "")
  else()
    set(rodata ".section .rodata")
    set(stack_note ".section .note.GNU-stack,\"\",@progbits")
  endif()
  file(WRITE "${out}.in"
"    ${rodata}
    .global ${symbol}
    .global ${symbol}_size
    .balign 16
${symbol}:
    .incbin \"${abs}\"
${symbol}_end:
    .byte 0
    .balign 8
${symbol}_size:
    .quad ${symbol}_end - ${symbol}
    ${stack_note}
")
  configure_file("${out}.in" "${out}" COPYONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${abs}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
