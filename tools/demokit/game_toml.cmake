# Writes the demo game's game.toml with the SHA-1 of the demo disc's main.dol,
# which is built with the tree and so known only now.
#   cmake -DDOL=main.dol -DOUT=game.toml -P game_toml.cmake
file(SHA1 "${DOL}" _sha1)
file(WRITE "${OUT}.tmp"
"# The demo game: the disc ID and the main.dol it accepts (written by the build).
id = \"KWDE01\"
title = \"Kickwell Demo\"
dol_sha1 = \"${_sha1}\"
executable = \"demo\"
")
file(RENAME "${OUT}.tmp" "${OUT}")
