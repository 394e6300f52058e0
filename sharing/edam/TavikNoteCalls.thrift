/*
 * The four note-service calls the program makes, over the published types.
 * On the wire a call is its message name plus its field ids and types, so
 * these services speak to the note service as its own do. They carry names
 * of our own: the generated files are named after the service, and the
 * published UserStore's must stay apart. "authenticate" is the older
 * protocol's call, which the published definition no longer has.
 */

include "idl/Types.thrift"
include "idl/Errors.thrift"
include "idl/UserStore.thrift"

namespace cpp tavik.edam

service UserStoreCalls {
  bool checkVersion(1: string clientName,
                    2: i16 edamVersionMajor,
                    3: i16 edamVersionMinor),

  UserStore.AuthenticationResult authenticate(1: string username,
                                              2: string password,
                                              3: string consumerKey,
                                              4: string consumerSecret)
    throws (1: Errors.EDAMUserException userException,
            2: Errors.EDAMSystemException systemException)
}

service NoteStoreCalls {
  list<Types.Notebook> listNotebooks(1: string authenticationToken)
    throws (1: Errors.EDAMUserException userException,
            2: Errors.EDAMSystemException systemException),

  Types.Note createNote(1: string authenticationToken,
                        2: Types.Note note)
    throws (1: Errors.EDAMUserException userException,
            2: Errors.EDAMSystemException systemException,
            3: Errors.EDAMNotFoundException notFoundException)
}
