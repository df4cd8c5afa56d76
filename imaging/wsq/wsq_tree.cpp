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

  const auto node = [](int n) { return -1 - n; };
  const auto set_quad = [&](int n, int a, int b, int c2, int d) {
    t.quad[n][0] = a;
    t.quad[n][1] = b;
    t.quad[n][2] = c2;
    t.quad[n][3] = d;
  };

  w[0] = WNode{{0, 0, width, height}, false, false};
  split(w[0], q4, c);
  w[1] = c[0];
  w[2] = c[1];
  w[3] = c[2];
  const WNode hh0 = c[3];  // not transformed further; its subbands carry no data
  set_quad(0, node(1), node(2), node(3), 60);  // subbands 60-63 stand for hh0

  split(w[1], q4, c);
  w[14] = c[0];
  w[4] = c[1];
  w[5] = c[2];
  t.q[51] = q4[3];
  set_quad(1, node(14), node(4), node(5), 51);

  // Nodes 6-9, 10-13 and 15-18 are the quadrants of nodes 4, 5 and 14.
  const struct { int parent, first; } groups[] = {{4, 6}, {5, 10}, {14, 15}};
  for (const auto& g : groups) {
    split(w[g.parent], q4, c);
    for (int i = 0; i < 4; ++i) {
      w[g.first + i] = c[i];
      t.quad[g.parent][i] = node(g.first + i);
    }
  }
  split(w[15], q4, c);
  w[19] = c[0];
  t.q[4] = q4[1];
  t.q[5] = q4[2];
  t.q[6] = q4[3];
  set_quad(15, node(19), 4, 5, 6);

  // Leaf quadrants, four per node, in subband order.
  const struct { int first; const WNode* node; int index; } leaves[] = {
      {0, &w[19], 19},  {7, &w[16], 16},  {11, &w[17], 17}, {15, &w[18], 18}, {19, &w[6], 6},
      {23, &w[7], 7},   {27, &w[8], 8},   {31, &w[9], 9},   {35, &w[10], 10}, {39, &w[11], 11},
      {43, &w[12], 12}, {47, &w[13], 13}, {52, &w[2], 2},   {56, &w[3], 3},   {60, &hh0, -1},
  };
  for (const auto& l : leaves) {
    split(*l.node, q4, c);
    for (int i = 0; i < 4; ++i) {
      t.q[l.first + i] = q4[i];
      if (l.index >= 0) t.quad[l.index][i] = l.first + i;
    }
  }
}

}  // namespace wsq_detail
