# Each layer's target exposes only its own folder: the include root of layer <name> is a folder
# in the build tree that holds nothing but a link named <name> to src/<name>. A target sees the
# layers it links to and no others, so an include that runs back up a layer does not compile.
# (scripts/check_layers.sh states the order and also catches what the compiler cannot, such as
# a header that is included but never compiled.)
set(WXP_LAYER_ROOTS ${PROJECT_BINARY_DIR}/layers)

# wxp_layer_root(<name> <out-var>): the include root that shows src/<name> alone.
function(wxp_layer_root name out)
  set(root ${WXP_LAYER_ROOTS}/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# wxp_layer(<target> <name>): the target's sources live in src/<name>; it and whoever links it
# include them as "<name>/...".
function(wxp_layer target name)
  wxp_layer_root(${name} root)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
