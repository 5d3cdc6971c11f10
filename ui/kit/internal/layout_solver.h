// Solves the constraints of a view's subviews, one axis at a time (horizontal first, so that
// heights may follow the widths), without a general constraint solver.
//
// For a container, the constraints taken are those held by the container or an ancestor whose
// items are the container and its subviews, and those a subview holds on itself alone (its own size).
// Subviews that translate their autoresizing mask keep their frames and serve as fixed points.
// In each axis a subview has a start and a length; constraints tie edges (leading/top = start,
// trailing/bottom = end, centre, baseline) and lengths together. The solver repeats:
//
// 1. Equalities: a side that is known gives the other (a.leading = super.leading + 16 places a's
//    start; a.width = 192 fixes its length; two edges of a view give its start and length, held
//    within its own required bounds: beyond one, the edge further along gives way).
// 2. When no equality helps: a chain, the visual format's 1-D sequence of gaps and views, from a
//    known position to another known position (the container's edges, a placed view). Each element
//    starts at its wish: an exact size or gap; a view's intrinsic size, or the size its own
//    constraints need; an inequality's bound. Room left over goes to the elements without a wish
//    (views without an intrinsic size, inequality gaps), first in chain order, then to the views
//    that hug their content least; a shortfall is taken from the views that resist compression
//    least, never below their lower bounds. Lower priorities give first; equal ones in chain order.
// 3. When there is no closed chain: an open one from a known position, with each element at its
//    wish; then any view still without a length or start takes its wish, or its current frame.
//
// A required constraint that cannot be kept is not kept; nothing fails. Lengths never go below 0.
#pragma once

#include "ui/kit/geometry.h"

namespace kui {

class View;

// Sets the frames of the container's constrained subviews.
void layOutSubviews(View& container);
// The smallest size the view's constraints allow in each axis, with its subviews at their wishes:
// the longest chain from edge to edge, or the view's own size constraints (among them those that
// tie its length to a subview's, as a bar as high as its first button), or its intrinsic size;
// kNoIntrinsicMetric in an axis where nothing determines it. The height is worked out at the
// view's current width (its fitting width when it has none).
Size fittingSize(View& view);

}  // namespace kui
