// Pictures of the open transaction's records, decoded when something shows
// them and kept within a memory bound. QtGui only, no widgets.
//
// The viewer attaches the transaction it has committed; from then on
// RecordImage(record) answers from here: a picture that is held comes back at
// once (and counts as shown now), any other is decoded on a worker thread,
// newest request first, and pictureReady tells when it is there. The least
// recently shown pictures are dropped past the bound; what a decode found
// (decoded or not, its size, its messages) is kept after its pixels are gone,
// so a dropped picture is decoded again only when shown again, and a picture
// that could not be made is not tried twice.
//
// Decodes go through the same dispatcher as the passes and give the same
// pixels: a WSQ stream without its own quantization table starts from the
// table the WSQ streams before it in pass order leave, which is worked out
// (decoding those streams if need be) before it is decoded.
//
// A background pass ("survey") decodes, at low priority and one worker short
// of all, the pictures nobody has asked for, keeping only what it found: the
// checker's image findings come from there.
#pragma once

#include <QImage>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "nist_model.h"

// A record by its type and its place in the type's list.
struct PictureKey {
  int type = 0;
  int index = -1;
  friend bool operator==(const PictureKey&, const PictureKey&) = default;
};

// What one record's decode found.
struct PictureOutcome {
  bool decoded = false;  // a picture was made
  int width = 0;
  int height = 0;
  std::vector<NistMessage> messages;  // errors and notices, in order
};

class PictureCache : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kDefaultByteBound = qint64(512) << 20;

  // The one instance; used on the thread that owns the engine.
  static PictureCache& Instance();

  // ---- The transaction pictures are kept for
  // Makes `tx` the attached transaction: every picture, outcome and pending
  // decode of the one before is dropped. `tx` must outlive the attachment
  // (the engine's nist_current does).
  void Attach(const NistTransaction& tx);
  // After an edit replaced the transaction: what was found for records whose
  // bytes did not change (pairs of new and old place) moves over, unless a
  // record's picture depends on the WSQ tables of records before it.
  void Reattach(const NistTransaction& tx, const std::vector<std::pair<PictureKey, PictureKey>>& kept);
  void Detach();
  // Whether `record` belongs to the attached transaction.
  bool Holds(const NistRecord& record) const;
  // Serial number of the attachment (changes with every Attach, Reattach, Detach).
  quint64 Attachment() const { return attachment_; }

  // ---- Pictures
  enum class Request {
    kAsync,      // decode on a worker; a null image now, pictureReady later
    kDecodeNow,  // decode on the calling thread when not held
  };
  // The record's picture. Null when it could not be made or (kAsync) is not
  // decoded yet. Records outside the attachment get a null image.
  QImage Picture(const NistRecord& record, Request request = Request::kAsync);
  // What the record's decode found; null while it has not been decoded.
  const PictureOutcome* Outcome(const NistRecord& record) const;
  // Decodes asked for through Picture and not delivered yet.
  int PendingRequests() const { return pending_; }
  // Decodes delivered since the attachment.
  int DeliveredRequests() const { return delivered_; }

  // ---- The background pass
  void StartSurvey();
  // Every picture record of the attachment has an outcome.
  bool SurveyDone() const;

  // ---- Memory
  void SetByteBound(qint64 bytes);
  qint64 ByteBound() const { return bound_; }
  qint64 BytesHeld() const { return held_; }
  int PicturesHeld() const;
  // Whether the picture of `key` is held (for tests; does not count as shown).
  bool IsHeld(PictureKey key) const;

  // ---- Threads and messages
  // Workers to decode on (the number of cores by default); takes effect for
  // decodes started afterwards.
  void SetWorkers(int workers);
  int Workers() const;
  // How the messages of a decode asked for through Picture are reported,
  // once per record: by default through NISTErrorHandler and NISTNotice. The
  // background pass reports nothing.
  using Reporter = std::function<void(const std::vector<NistMessage>& messages)>;
  void SetReporter(Reporter reporter);
  // Waits for the running decodes and stops the workers (the program's end;
  // they start again when needed).
  void Shutdown();

 signals:
  // A decode asked for through Picture was delivered (the picture may be
  // null when it could not be made).
  void pictureReady(int type, int index);
  // Progress of the requests: still pending, delivered since the attachment.
  void requestsChanged(int pending, int delivered);
  // The background pass has an outcome for every picture record.
  void surveyFinished();

 private:
  struct Session;
  struct Decoded;
  class WorkerPool;
  struct Held {
    QImage image;
    qint64 bytes = 0;
  };

  PictureCache();
  ~PictureCache() override;
  void NewSession(const NistTransaction* tx);
  std::optional<size_t> ItemOf(const NistRecord& record) const;
  void Deliver(const std::shared_ptr<Session>& session, size_t item, Decoded&& decoded);
  void Keep(size_t item, const QImage& image);
  void Touch(size_t item);
  void Evict();
  void Report(size_t item);

  std::shared_ptr<Session> session_;
  std::unique_ptr<WorkerPool> workers_;
  quint64 attachment_ = 0;
  qint64 bound_ = kDefaultByteBound;
  qint64 held_ = 0;
  int pending_ = 0;
  int delivered_ = 0;
  bool surveyAnnounced_ = true;
  Reporter reporter_;
};

// The instance's Picture with the default request; what pages call through
// RecordImage.
inline QImage CachedRecordPicture(const NistRecord& record) { return PictureCache::Instance().Picture(record); }
