// The 20-node wavelet decomposition tree and the 64 subbands of a frame.
#include "imaging/wsq/wsq_internal.h"

namespace wsq_detail {

namespace {

// Quadrants of a node, in subband order: top-left, top-right, bottom-left,
// bottom-right. When a direction is inverted the high part comes first and
// takes the smaller half of an odd length.
void split(const WNode& n, Rect out[4], WNode child[4]) {
  const Rect& r = n.r;
  const int wl = n.inv_rw ? r.lenx / 2 : (r.lenx + 1) / 2;
  const int ht = n.inv_cl ? r.leny / 2 : (r.leny + 1) / 2;
  const int wr = r.lenx - wl;
  const int hb = r.leny - ht;
  out[0] = {r.x, r.y, wl, ht};
  out[1] = {r.x + wl, r.y, wr, ht};
  out[2] = {r.x, r.y + ht, wl, hb};
  out[3] = {r.x + wl, r.y + ht, wr, hb};
  for (int i = 0; i < 4; ++i) {
    child[i].r = out[i];
    child[i].inv_rw = (i & 1) != 0;
    child[i].inv_cl = (i & 2) != 0;
  }
}

}  // namespace

void build_trees(int width, int height, Trees& t) {
  WNode* w = t.w;
  Rect q4[4];
  WNode c[4];

  w[0] = WNode{{0, 0, width, height}, false, false};
  split(w[0], q4, c);
  w[1] = c[0];
  w[2] = c[1];
  w[3] = c[2];
  const WNode hh0 = c[3];  // not transformed further; its subbands carry no data

  split(w[1], q4, c);
  w[14] = c[0];
  w[4] = c[1];
  w[5] = c[2];
  t.q[51] = q4[3];

  // Nodes 6-9, 10-13 and 15-18 are the quadrants of nodes 4, 5 and 14.
  const struct { int parent, first; } groups[] = {{4, 6}, {5, 10}, {14, 15}};
  for (const auto& g : groups) {
    split(w[g.parent], q4, c);
    for (int i = 0; i < 4; ++i) w[g.first + i] = c[i];
  }
  split(w[15], q4, c);
  w[19] = c[0];
  t.q[4] = q4[1];
  t.q[5] = q4[2];
  t.q[6] = q4[3];

  // Leaf quadrants, four per node, in subband order.
  const struct { int first; const WNode* node; } leaves[] = {
      {0, &w[19]},  {7, &w[16]},  {11, &w[17]}, {15, &w[18]}, {19, &w[6]},
      {23, &w[7]},  {27, &w[8]},  {31, &w[9]},  {35, &w[10]}, {39, &w[11]},
      {43, &w[12]}, {47, &w[13]}, {52, &w[2]},  {56, &w[3]},  {60, &hh0},
  };
  for (const auto& l : leaves) {
    split(*l.node, q4, c);
    for (int i = 0; i < 4; ++i) t.q[l.first + i] = q4[i];
  }
}

}  // namespace wsq_detail
