// Draws a layer tree into a drawing context as it is on screen now: each layer's presentation state
// (animations applied), in its superlayer's coordinates.
//
// For each visible layer (not hidden, opacity above 0): save; move to its position, turn and scale
// about its anchor point and move to its bounds' origin; open a transparency group below opacity 1;
// fill the background (rounded by the corner radii); clip to the rounded bounds when it masks; let
// the delegate draw the content; draw the sublayers in ascending z position (equal z: in order);
// stroke the border inside the bounds; close the group; restore. A layer with a mask draws all of
// that from the background on as the content of a masked group whose mask is the mask layer, drawn
// the same way in the layer's bounds coordinates. Steps that change nothing are left
// out, so a plain layer at its superlayer's origin records only its save and restore. Each layer
// drawn is marked displayed.
//
// A layer draws within its bounds: where they lie wholly outside what the context draws
// (DrawContext::mayShow), its background, content and border are left out, and so are its
// sublayers when it masks them; it still counts as displayed.
//
// Threads: main thread only.
#pragma once

namespace kui {

class DrawContext;
class Layer;

void renderLayer(Layer& layer, DrawContext& context);

}  // namespace kui
