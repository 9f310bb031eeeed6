#version 1.0;
// Exported scene
#include "colors.inc"

camera { location <0, 2, -6> look_at <0, 1, 0> }

//  **  Name of Morrowdraft object: Red Box
mesh {
  triangle { <1.5 0 -2>, <1.5 1 -2>, <0 1 -2>
  }
  triangle { <0 1 -2>, <0 0 -2>, <1.5 0 -2>
  }
  texture { pigment { color Red } }
}
//  **  Name of Morrowdraft object: Floor plate 2
mesh {
  triangle { <-4 0 -4>, <4 0 -4>, <4 0 4>
  }
  triangle { <4 0 4>, <-4 0 4>, <-4 0 -4>
  }
}
